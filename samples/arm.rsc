#!COMPONENT
Node "rSimResource"
{
Name "Arm"
Id 1
NodeClass
{
Id 1
NWID "sample-arm"
}
Functionality "rSimContainer"
{
Id 1
Name "Parts"
}
Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
VariableSpace ""
{
Variable "rTVariable<rDouble>"
{
Name "J1"
Flags 316
Group 0
Value 30
}
Variable "rTVariable<rDouble>"
{
Name "J2"
Flags 316
Group 0
Value -45
}
}
Node "rSimKinLink"
{
Name "Base"
Id 2
NodeClass
{
Id 2
}
Offset "Tz(400)"
JointTransform "Rz(J1)"
Node "rSimKinLink"
{
Name "Upper"
Id 3
NodeClass
{
Id 3
}
Offset "Tx(150).Tz(300)"
JointTransform "Ry(J2)"
}
}
}
