#!COMPONENT
Node "rSimResource"
{
Name "Arm"
Id 1
NodeClass
{
Id 1
NWID "sample-arm"
Feature "rPrimitiveBoxFeature"
{
Name "Plate"
Id 1
Length "400"
Width "400"
Height "30"
Material "dark grey"
}
Feature "rTransformFeature"
{
Name "OnPlate"
Id 2
Transform "Tz(30)"
Feature "rPrimitiveCylinderFeature"
{
Name "Pedestal"
Id 3
Radius "120"
Height "370"
Sections "32"
Material "dark grey"
}
}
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
Feature "rPrimitiveCylinderFeature"
{
Name "Turntable"
Id 1
Radius "150"
Height "40"
Sections "32"
Material "green"
}
Feature "rTransformFeature"
{
Name "OnTurntable"
Id 2
Transform "Tx(100).Tz(40)"
Feature "rPrimitiveBoxFeature"
{
Name "Tower"
Id 3
Length "220"
Width "140"
Height "260"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "UpperAxis"
Id 4
Transform "Tx(150).Tz(300).Ty(100).Rx(90)"
Feature "rPrimitiveCylinderFeature"
{
Name "JointHousing"
Id 5
Radius "70"
Height "200"
Sections "32"
Material "dark grey"
}
}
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
Feature "rTransformFeature"
{
Name "AlongBoom"
Id 1
Transform "Tx(250).Tz(-45)"
Feature "rPrimitiveBoxFeature"
{
Name "Boom"
Id 2
Length "500"
Width "90"
Height "90"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "BoomEnd"
Id 3
Transform "Tx(500).Ry(90)"
Feature "rPrimitiveConeFeature"
{
Name "Nose"
Id 4
BottomRadius "45"
TopRadius "15"
Height "80"
Sections "24"
Material "grey"
}
}
}
Offset "Tx(150).Tz(300)"
JointTransform "Ry(J2)"
}
}
}
