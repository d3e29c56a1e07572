#!COMPONENT
Node "rSimResource"
{
Name "Box"
Id 1
NodeClass
{
Id 1
Feature "rPrimitiveBoxFeature" { Name "Shape" Length "100" Width "50" Height "L" }
}
VariableSpace
{
Variable "rTVariable<rDouble>" { Name "L" Value 50 }
}
}
