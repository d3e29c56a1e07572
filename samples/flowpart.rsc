#!COMPONENT
Node "rSimResource"
{
Name "Carton"
Id 1
NodeClass
{
Id 1
Feature "rPrimitiveBoxFeature"
{
Name "Shape"
Id 1
Length "200"
Width "150"
Height "100"
Material "red"
}
}
}
