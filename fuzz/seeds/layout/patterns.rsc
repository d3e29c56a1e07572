#!COMPONENT
Node "rSimResource"
{
Name "Pallet"
Id 1
Functionality "rSimPatternContainer"
{
Id 1
Name "Slots"
Pattern "rGridLocationPattern"
{
AutoSize 0
Offset 0 0 0
Length 300
Width 200
ItemLength 100
ItemWidth 100
ItemHeight 50
Spacing 0
}
}
Functionality "rSimPatternContainer"
{
Id 2
Name "Stack"
Capacity 8
Pattern "rGenericPattern"
{
Frame "Base"
Offset 1 0 0 0 0 1 0 0 0 0 1 0 0 0 10 1
Centering 1
StepSize 10 20 30
XSteps 2
YSteps 2
ZSteps 2147483647
}
}
Functionality "rContainerFiller"
{
Id 3
Name "Filler"
}
}
