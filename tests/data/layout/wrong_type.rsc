#!COMPONENT
Node "rSimResource"
{
Name "Bad"
Location 1 0 0 zero 0 1 0 0 0 0 1 0 0 0 0 1
}
