#!COMPONENT
Node "rSimResource"
{
Name "Sensed"
Id 1
NodeClass
{
Id 1
Feature "rFrameFeature" { Name "Eye" Id 2 Frame "Eye" }
Feature "rFrameFeature" { Name "Lo" Id 3 Frame "Lo" }
Feature "rTransformFeature" { Name "Up" Id 4 Transform "Tx(100).Ty(100).Tz(100)" Feature "rFrameFeature" { Name "Hi" Id 5 Frame "Hi" } }
}
Functionality "rSimResourcePtrSignal" { Id 1 Name "Seen" }
Functionality "rSimBoolSignal" { Id 2 Name "Hit" }
Functionality "rSimDoubleSignal" { Id 3 Name "Range" }
Functionality "rSimContainer" { Id 4 Name "Store" }
Functionality "rSimContainer" { Id 5 Name "Hand" }
Functionality "rSimBoolSignal" { Id 6 Name "Request" }
Functionality "rRayCastSensor"
{
Id 20
Name "Ray"
Frame "Eye"
RangeSignal "Range"
ResourceSignal "Seen"
ResourceBoolSignal "Hit"
RangeFunctionality "Store"
TransformUpdate 0
TestItself 1
ShowRay 0
Sampling 1
SampleFrequency 0.05
MaxRange 800
RangeThreshold 300
RayMaterial "blue"
}
Functionality "rSimVolumeSensor"
{
Id 21
Name "Volume"
FrameLower "Lo"
FrameUpper "Hi"
ResourceSignal "Seen"
ResourceBoolSignal "Hit"
TransformUpdate 1
ShowVolume 0
Sampling 1
SampleFrequency 0.02
VolumeMaterial "green"
TestMethod precise
AllHits 1
TestOnlyContained 1
TestSiblings 1
TestParent 1
}
Functionality "rSimCollisionSensor"
{
Id 22
Name "Touch"
FrameLower "Lo"
FrameUpper "Hi"
TestMethod CENTER_INSIDE
AllHits 0
}
Functionality "rSimGrabber"
{
Id 23
Name "Grab"
ContainerFunctionality "Hand"
GrabReleaseSignalIn "Request"
GrabMode "world"
ReleaseMode physical
}
Functionality "rResourceSensor"
{
Id 24
Name "Part"
}
}
