#!COMPONENT
Node "rSimResource"
{
Name "Gripper"
Id 1
NodeClass
{
Id 1
Feature "rPrimitiveCylinderFeature"
{
Name "Mount"
Id 1
Radius "45"
Height "20"
Sections "24"
Material "grey"
}
Feature "rTransformFeature"
{
Name "OnMount"
Id 2
Transform "Tz(20)"
Feature "rPrimitiveBoxFeature"
{
Name "Body"
Id 3
Length "80"
Width "160"
Height "60"
Material "orange"
}
}
Feature "rTransformFeature"
{
Name "OnBody"
Id 4
Transform "Tz(80)"
Feature "rPrimitiveBoxFeature"
{
Name "Guide"
Id 5
Length "40"
Width "180"
Height "10"
Material "dark grey"
}
}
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
Feature "rTransformFeature"
{
Name "OnGuide"
Id 1
Transform "Ty(30).Tz(80)"
Feature "rPrimitiveBoxFeature"
{
Name "FingerLeft"
Id 2
Length "30"
Width "20"
Height "110"
Material "grey"
}
}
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
Feature "rTransformFeature"
{
Name "OnGuide"
Id 1
Transform "Ty(-30).Tz(80)"
Feature "rPrimitiveBoxFeature"
{
Name "FingerRight"
Id 2
Length "30"
Width "20"
Height "110"
Material "grey"
}
}
}
JointTransform "Ty(-Opening/2)"
}
}
