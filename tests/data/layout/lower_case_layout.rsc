#!COMPONENT
Node "rSimGroup"
{
Name "layout"
Node "rSimResource"
{
Name "Inside"
}
}
