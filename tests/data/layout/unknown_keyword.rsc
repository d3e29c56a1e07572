#!COMPONENT
Wrong "rSimResource"
{
}
