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
Feature "rPrimitiveBoxFeature"
{
Name "Frame"
Id 8
Length "2000"
Width "300"
Height "300"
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
