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
