#!COMPONENT
Node "rSimResource"
{
Name "Station"
Id 1
Functionality "rSimStatistics"
{
Id 1
Name "Stats"
CustomStates
{
300
"High"
-5
"Low"
7
"Idle"
}
}
Functionality "rSimContainer"
{
Id 2
Name "Store"
Capacity 3
}
}
