#!COMPONENT
Node "rSimResource"
{
Name "Cut"
Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
Node "rSimKinLink"
{
Name "Half"
