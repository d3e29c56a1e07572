#!COMPONENT
Node "rSimResource"
Name "NoOpen"
}
