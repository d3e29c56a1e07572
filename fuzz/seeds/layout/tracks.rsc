#!COMPONENT
Node "rSimResource"
{
Name "Lifter"
Id 1
VariableSpace
{
Variable "rTrackVariable" { Name "Lift" }
}
Functionality "rSimPositionTrack"
{
Id 1
Name "Move"
Keyframes
{
0 1 2 3 10 20 30 
2.5 0.5 -7 2 -45 5 170 
-1 0 0 0 0 0 0 
}
}
Functionality "rSimVisibilityTrack"
{
Id 2
Name "Blink"
Keyframes
{
0 1 
1 0 
1e308 7 
}
}
Functionality "rTrackFunctionality"
{
Id 3
Name "Player"
Enabled 1
ActivationType "SIGNAL"
StartTime 0
CycleTime 0
Tracks
{
"Lift"
"Missing"
}
}
Functionality "rVariableKeyframer"
{
Id 4
Name "Keys"
}
}
