#!COMPONENT
Node "rSimResource"
{
Name "Gripper"
Id 1
NodeClass
{
Id 1
}
Functionality "rSimContainer"
{
Id 1
Name "Grip"
Flags 2
}
Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
VariableSpace ""
{
Variable "rTVariable<rDouble>"
{
Name "Opening"
Flags 316
Group 0
Value 20
}
}
Node "rSimKinLink"
{
Name "JawLeft"
Id 2
NodeClass
{
Id 2
}
JointTransform "Ty(Opening/2)"
}
Node "rSimKinLink"
{
Name "JawRight"
Id 3
NodeClass
{
Id 3
}
JointTransform "Ty(-Opening/2)"
}
}
