#!COMPONENT
Node "rSimResource"
{
Name "Line"
Id 1
NodeClass
{
Id 1
Feature "rTransformFeature"
{
Name "Bed"
Id 7
Transform "Tx(-1300)"
Feature "rTransformFeature"
{
Name "UnderBelt"
Id 8
Transform "Tz(270)"
Feature "rPrimitiveBoxFeature"
{
Name "BeltSurface"
Id 9
Length "2000"
Width "300"
Height "30"
Material "dark grey"
}
}
Feature "rTransformFeature"
{
Name "LeftSide"
Id 10
Transform "Ty(165).Tz(240)"
Feature "rPrimitiveBoxFeature"
{
Name "RailLeft"
Id 11
Length "2060"
Width "30"
Height "90"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "RightSide"
Id 12
Transform "Ty(-165).Tz(240)"
Feature "rPrimitiveBoxFeature"
{
Name "RailRight"
Id 13
Length "2060"
Width "30"
Height "90"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "HeadEnd"
Id 14
Transform "Tx(1000).Tz(270).Ty(150).Rx(90)"
Feature "rPrimitiveCylinderFeature"
{
Name "HeadRoller"
Id 15
Radius "30"
Height "300"
Sections "24"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "TailEnd"
Id 16
Transform "Tx(-1000).Tz(270).Ty(150).Rx(90)"
Feature "rPrimitiveCylinderFeature"
{
Name "TailRoller"
Id 17
Radius "30"
Height "300"
Sections "24"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "LegPlaces"
Id 18
Transform ""
Feature "rTransformFeature"
{
Name "HeadLeft"
Id 19
Transform "Tx(900).Ty(140)"
Feature "rPrimitiveBoxFeature"
{
Name "Leg1"
Id 20
Length "50"
Width "40"
Height "240"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "HeadRight"
Id 21
Transform "Tx(900).Ty(-140)"
Feature "rPrimitiveBoxFeature"
{
Name "Leg2"
Id 22
Length "50"
Width "40"
Height "240"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "TailLeft"
Id 23
Transform "Tx(-900).Ty(140)"
Feature "rPrimitiveBoxFeature"
{
Name "Leg3"
Id 24
Length "50"
Width "40"
Height "240"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "TailRight"
Id 25
Transform "Tx(-900).Ty(-140)"
Feature "rPrimitiveBoxFeature"
{
Name "Leg4"
Id 26
Length "50"
Width "40"
Height "240"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "HeadBrace"
Id 27
Transform "Tx(900).Tz(60)"
Feature "rPrimitiveBoxFeature"
{
Name "Brace1"
Id 28
Length "40"
Width "280"
Height "40"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "TailBrace"
Id 29
Transform "Tx(-900).Tz(60)"
Feature "rPrimitiveBoxFeature"
{
Name "Brace2"
Id 30
Length "40"
Width "280"
Height "40"
Material "grey"
}
}
}
}
Feature "rTransformFeature"
{
Name "FeederPlace"
Id 31
Transform "Tx(-2425)"
Feature "rPrimitiveBoxFeature"
{
Name "FeederBox"
Id 32
Length "450"
Width "440"
Height "700"
Material "yellow"
}
Feature "rTransformFeature"
{
Name "OnFeederBox"
Id 33
Transform "Tz(700).Rz(45)"
Feature "rPrimitiveConeFeature"
{
Name "Hopper"
Id 34
BottomRadius "150"
TopRadius "310"
Height "260"
Sections "4"
Material "yellow"
}
}
}
Feature "rTransformFeature"
{
Name "ChutePlace"
Id 35
Transform "Tx(-160).Tz(150).Ry(35)"
Feature "rPrimitiveBoxFeature"
{
Name "Chute"
Id 36
Length "300"
Width "220"
Height "12"
Material "grey"
}
}
Feature "rTransformFeature"
{
Name "BinPlace"
Id 37
Transform ""
Feature "rTransformFeature"
{
Name "BinBack"
Id 38
Transform "Tx(190)"
Feature "rPrimitiveBoxFeature"
{
Name "WallBack"
Id 39
Length "20"
Width "400"
Height "180"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "BinFront"
Id 40
Transform "Tx(-190)"
Feature "rPrimitiveBoxFeature"
{
Name "WallFront"
Id 41
Length "20"
Width "400"
Height "120"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "BinLeft"
Id 42
Transform "Ty(190)"
Feature "rPrimitiveBoxFeature"
{
Name "WallLeft"
Id 43
Length "360"
Width "20"
Height "180"
Material "green"
}
}
Feature "rTransformFeature"
{
Name "BinRight"
Id 44
Transform "Ty(-190)"
Feature "rPrimitiveBoxFeature"
{
Name "WallRight"
Id 45
Length "360"
Width "20"
Height "180"
Material "green"
}
}
}
Feature "rTransformFeature"
{
Name "Belt"
Id 1
Transform "Tx(-2300).Tz(300)"
Feature "rFrameFeature"
{
Name "Start"
Id 2
Frame "Start"
}
Feature "rTransformFeature"
{
Name "Middle"
Id 3
Transform "Tx(1000)"
Feature "rFrameFeature"
{
Name "Eye"
Id 4
Frame "Eye"
}
}
Feature "rTransformFeature"
{
Name "Far"
Id 5
Transform "Tx(2000)"
Feature "rFrameFeature"
{
Name "End"
Id 6
Frame "End"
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
Interval 3
Limit 100000
}
Functionality "rMovementPath"
{
Id 2
Name "Belt"
Flags 8194
ContainerFlags 1
Capacity 999999
CapacityBlocks { }
Speed 200
Connection "Input"
{
Id 0
Type 1
Name "Input"
Func 1
Port 0
}
Connection "Output"
{
Id 1
Type 2
Name "Output"
Func 3
Port 0
}
Path
{
Frames
{
Frame { Name "Start" }
Frame { Name "Eye" }
Frame { Name "End" }
}
}
Sensors
{
Func "Sensor"
}
RetainOffset 0
}
Functionality "rSimContainer"
{
Id 3
Name "Sink"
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
Functionality "rSimResourcePtrSignal"
{
Id 4
Name "Passed"
}
Functionality "rResourceSensor"
{
Id 5
Name "Sensor"
Frame "Eye"
ResourceSignal "Passed"
BoolSignalValue 1
}
}
