#!COMPONENT
Node "rSimResource"
{
Name "Crate"
Id 1
NodeClass
{
Id 1
Feature "rPrimitiveBoxFeature" { Name "Shape" Length "300" Width "200" Height "100" }
}
Functionality "rResourceCreator"
{
Id 1
Name "Inner"
Flags 2
Connection "Output"
{
Id 0
Type 3
Name "Output"
Func 2
Port 0
}
Template "part.rsc"
Interval 0.5
Limit 3
}
Functionality "rSimContainer"
{
Id 2
Name "Store"
}
Node "rSimResource"
{
Name "Lid"
Id 2
}
}
