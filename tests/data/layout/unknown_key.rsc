#!COMPONENT
Node "rSimResource"
{
Name "Odd"
Colour "red"
Fancy
{
Depth 3
{
}
}
Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
}
