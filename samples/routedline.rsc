#!COMPONENT
Node "rSimResource"
{
Name "Router"
Id 1
NodeClass
{
Id 1
Feature "rTransformFeature"
{
Name "Base"
Id 1
Transform "Tz(300)"
Feature "rPrimitiveCylinderFeature"
{
Name "Diverter"
Id 2
Radius "110"
Height "90"
Sections "32"
Material "dark grey"
}
Feature "rTransformFeature"
{
Name "ToLeft"
Id 3
Transform "Rz(60).Tx(150).Tz(20)"
Feature "rPrimitiveBoxFeature"
{
Name "VaneLeft"
Id 4
Length "120"
Width "20"
Height "50"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "ToMiddle"
Id 5
Transform "Tx(150).Tz(20)"
Feature "rPrimitiveBoxFeature"
{
Name "VaneMiddle"
Id 6
Length "120"
Width "20"
Height "50"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "ToRight"
Id 7
Transform "Rz(-60).Tx(150).Tz(20)"
Feature "rPrimitiveBoxFeature"
{
Name "VaneRight"
Id 8
Length "120"
Width "20"
Height "50"
Material "green"
}
}
}
Feature "rTransformFeature"
{
Name "PostPlace"
Id 9
Transform "Tx(-260)"
Feature "rPrimitiveBoxFeature"
{
Name "Post"
Id 10
Length "50"
Width "50"
Height "330"
Material "grey"
}
Feature "rTransformFeature"
{
Name "PostTop"
Id 11
Transform "Tx(130).Tz(330)"
Feature "rPrimitiveBoxFeature"
{
Name "Arm"
Id 12
Length "310"
Width "50"
Height "30"
Material "grey"
}
}
}
Feature "rTransformFeature"
{
Name "FeederPlace"
Id 13
Transform "Tx(-700)"
Feature "rPrimitiveBoxFeature"
{
Name "FeederBox"
Id 14
Length "400"
Width "400"
Height "600"
Material "yellow"
}
Feature "rTransformFeature"
{
Name "OnFeederBox"
Id 15
Transform "Tz(600).Rz(45)"
Feature "rPrimitiveConeFeature"
{
Name "Hopper"
Id 16
BottomRadius "140"
TopRadius "290"
Height "240"
Sections "4"
Material "yellow"
}
}
}
Feature "rTransformFeature"
{
Name "ChutePlace"
Id 17
Transform "Tx(-380).Tz(180).Ry(25)"
Feature "rPrimitiveBoxFeature"
{
Name "Chute"
Id 18
Length "300"
Width "220"
Height "12"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "BinPlace"
Id 19
Transform ""
Feature "rTransformFeature"
{
Name "BinBack"
Id 20
Transform "Tx(190)"
Feature "rPrimitiveBoxFeature"
{
Name "WallBack"
Id 21
Length "20"
Width "400"
Height "180"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "BinFront"
Id 22
Transform "Tx(-190)"
Feature "rPrimitiveBoxFeature"
{
Name "WallFront"
Id 23
Length "20"
Width "400"
Height "120"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "BinLeft"
Id 24
Transform "Ty(190)"
Feature "rPrimitiveBoxFeature"
{
Name "WallLeft"
Id 25
Length "360"
Width "20"
Height "180"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "BinRight"
Id 26
Transform "Ty(-190)"
Feature "rPrimitiveBoxFeature"
{
Name "WallRight"
Id 27
Length "360"
Width "20"
Height "180"
Material "green"
}
}
}
}
Functionality "rResourceCreator"
{
Id 1
Name "Source"
Flags 2
Connection "Output"
{
Id 0
Type 3
Name "Output"
Func 2
Port 0
}
Template "flowpart.rsc"
Interval 1
Limit 30
}
Functionality "rSimRouting"
{
Id 2
Name "Switch"
Flags 2
ContainerFlags 1
Capacity 999999
CapacityBlocks { }
SimRule "rSimRouteCyclicRule"
{
CycleOnlyConnected 1
Field
{
Route 0
Port 0
}
Field
{
Route 1
Port 0
}
Field
{
Route 2
Port 0
}
DefaultField
{
}
ErrorField
{
}
}
Connection 
{
Id 0
Type 2
Name "Port1"
Func 3
Port 0
}
Connection 
{
Id 1
Type 2
Name "Port2"
Func 4
Port 0
}
Connection 
{
Id 2
Type 2
Name "Port3"
Func 5
Port 0
}
RuleComponent Processed
}
Functionality "rSimContainer"
{
Id 3
Name "Left"
Flags 2
ContainerFlags 1
Capacity 999999
CapacityBlocks { }
Connection "Input"
{
Id 0
Type 1
Name "Input"
Func 2
Port 0
}
Connection "Output"
{
Id 1
Type 2
Name "Output"
}
}
Functionality "rSimContainer"
{
Id 4
Name "Middle"
Flags 2
ContainerFlags 1
Capacity 999999
CapacityBlocks { }
Connection "Input"
{
Id 0
Type 1
Name "Input"
Func 2
Port 1
}
Connection "Output"
{
Id 1
Type 2
Name "Output"
}
}
Functionality "rSimContainer"
{
Id 5
Name "Right"
Flags 2
ContainerFlags 1
Capacity 999999
CapacityBlocks { }
Connection "Input"
{
Id 0
Type 1
Name "Input"
Func 2
Port 2
}
Connection "Output"
{
Id 1
Type 2
Name "Output"
}
}
}
