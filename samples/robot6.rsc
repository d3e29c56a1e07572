#!COMPONENT
Node "rSimResource"
{
Name "Robot6"
Id 1
NodeClass
{
Id 1
NWID "sample-robot6"
Feature "rPrimitiveBoxFeature"
{
Name "Foot"
Id 1
Length "420"
Width "420"
Height "40"
Material "dark grey"
}
Feature "rTransformFeature"
{
Name "OnFoot"
Id 2
Transform "Tz(40)"
Feature "rPrimitiveCylinderFeature"
{
Name "Column"
Id 3
Radius "140"
Height "260"
Sections "32"
Material "dark grey"
}
}
}
Functionality "rSimRobotController"
{
Id 1
Name "Controller"
Joints ""
{
JointInfo "rSimJointInfo"
{
Name "J1"
MinValueExpression "-170"
MaxValueExpression "170"
InitialValue 0
MaxSpeed 100
MaxAcceleration 500
MaxDeceleration 500
LagTime 0
SettleTime 0
Index 0
JointType "ROTATIONAL"
}
JointInfo "rSimJointInfo"
{
Name "J2"
MinValueExpression "-120"
MaxValueExpression "120"
InitialValue 0
MaxSpeed 100
MaxAcceleration 500
MaxDeceleration 500
LagTime 0
SettleTime 0
Index 1
JointType "ROTATIONAL"
}
JointInfo "rSimJointInfo"
{
Name "J3"
MinValueExpression "-150"
MaxValueExpression "150"
InitialValue 0
MaxSpeed 100
MaxAcceleration 500
MaxDeceleration 500
LagTime 0
SettleTime 0
Index 2
JointType "ROTATIONAL"
}
JointInfo "rSimJointInfo"
{
Name "J4"
MinValueExpression "-190"
MaxValueExpression "190"
InitialValue 0
MaxSpeed 100
MaxAcceleration 500
MaxDeceleration 500
LagTime 0
SettleTime 0
Index 3
JointType "ROTATIONAL"
}
JointInfo "rSimJointInfo"
{
Name "J5"
MinValueExpression "-120"
MaxValueExpression "120"
InitialValue 0
MaxSpeed 100
MaxAcceleration 500
MaxDeceleration 500
LagTime 0
SettleTime 0
Index 4
JointType "ROTATIONAL"
}
JointInfo "rSimJointInfo"
{
Name "J6"
MinValueExpression "-360"
MaxValueExpression "360"
InitialValue 0
MaxSpeed 100
MaxAcceleration 500
MaxDeceleration 500
LagTime 0
SettleTime 0
Index 5
JointType "ROTATIONAL"
}
}
RootNode "Robot6"
FlangeNode "Flange"
RootOffset ""
FlangeOffset ""
JointMap
{
Joint 0 "J1"
Joint 1 "J2"
Joint 2 "J3"
Joint 3 "J4"
Joint 4 "J5"
Joint 5 "J6"
}
Kinematics "Kinematics"
Bases ""
{
BaseFrame "rSimBaseFrame"
{
Frame "Base" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
Node "Robot6"

}
}
Tools ""
{
BaseFrame "rSimBaseFrame"
{
Frame "Tool" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 100 1
Node "Flange"

}
}
}
Functionality "rKinArticulated"
{
Id 2
Name "Kinematics"
LinkLength1 400
LinkLength2 315
LinkLength3 365
LinkLength4 0
LinkLength5 80
JointOffset1 25
JointOffset3 35
Config1 "000"
Config2 "100"
Config3 "010"
Config4 "110"
Config5 "001"
Config6 "101"
Config7 "011"
Config8 "111"
}
Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
Node "rSimKinLink"
{
Name "Base"
Id 2
NodeClass
{
Id 2
Feature "rTransformFeature"
{
Name "BelowJ1"
Id 1
Transform "Tz(-100)"
Feature "rPrimitiveCylinderFeature"
{
Name "Turret"
Id 2
Radius "165"
Height "100"
Sections "32"
Material "orange"
}
}
Feature "rTransformFeature"
{
Name "J2Axis"
Id 3
Transform "Tx(25).Ty(130).Rx(90)"
Feature "rPrimitiveCylinderFeature"
{
Name "ShoulderHousing"
Id 4
Radius "95"
Height "260"
Sections "32"
Material "dark grey"
}
}
}
Offset "Tz(400)"
JointTransform "Rz(-J1)"
Node "rSimKinLink"
{
Name "Shoulder"
Id 3
NodeClass
{
Id 3
Feature "rTransformFeature"
{
Name "AlongUpperArm"
Id 1
Transform "Tx(157.5).Tz(-60)"
Feature "rPrimitiveBoxFeature"
{
Name "UpperArm"
Id 2
Length "315"
Width "120"
Height "120"
Material "orange"
}
}
}
Offset "Tx(25)"
JointTransform "Ry(J2)"
Node "rSimKinLink"
{
Name "Elbow"
Id 4
NodeClass
{
Id 4
Feature "rTransformFeature"
{
Name "J3Axis"
Id 1
Transform "Ty(85).Rx(90)"
Feature "rPrimitiveCylinderFeature"
{
Name "ElbowHousing"
Id 2
Radius "75"
Height "170"
Sections "32"
Material "dark grey"
}
}
Feature "rTransformFeature"
{
Name "AlongForearm"
Id 3
Transform "Tz(35).Ry(90)"
Feature "rPrimitiveCylinderFeature"
{
Name "ForearmTube"
Id 4
Radius "55"
Height "290"
Sections "24"
Material "orange"
}
}
}
Offset "Tx(315)"
JointTransform "Ry(J3)"
Node "rSimKinLink"
{
Name "Forearm"
Id 5
NodeClass
{
Id 5
Feature "rTransformFeature"
{
Name "J4Axis"
Id 1
Transform "Tx(-75).Ry(90)"
Feature "rPrimitiveCylinderFeature"
{
Name "RollHousing"
Id 2
Radius "50"
Height "35"
Sections "24"
Material "dark grey"
}
}
Feature "rTransformFeature"
{
Name "ForkBase"
Id 3
Transform "Tx(-50).Tz(-45)"
Feature "rPrimitiveBoxFeature"
{
Name "Yoke"
Id 4
Length "20"
Width "120"
Height "90"
Material "orange"
}
}
Feature "rTransformFeature"
{
Name "ForkLeft"
Id 5
Transform "Tx(-10).Ty(50).Tz(-45)"
Feature "rPrimitiveBoxFeature"
{
Name "CheekLeft"
Id 6
Length "80"
Width "20"
Height "90"
Material "orange"
}
}
Feature "rTransformFeature"
{
Name "ForkRight"
Id 7
Transform "Tx(-10).Ty(-50).Tz(-45)"
Feature "rPrimitiveBoxFeature"
{
Name "CheekRight"
Id 8
Length "80"
Width "20"
Height "90"
Material "orange"
}
}
}
Offset "Tz(35).Tx(365)"
JointTransform "Rx(-J4)"
Node "rSimKinLink"
{
Name "Wrist"
Id 6
NodeClass
{
Id 6
Feature "rTransformFeature"
{
Name "J5Axis"
Id 1
Transform "Ty(40).Rx(90)"
Feature "rPrimitiveCylinderFeature"
{
Name "WristHousing"
Id 2
Radius "40"
Height "80"
Sections "24"
Material "dark grey"
}
}
Feature "rTransformFeature"
{
Name "TowardsFlange"
Id 3
Transform "Tx(32.5).Tz(-32.5)"
Feature "rPrimitiveBoxFeature"
{
Name "WristBody"
Id 4
Length "65"
Width "65"
Height "65"
Material "orange"
}
}
}
Offset ""
JointTransform "Ry(J5)"
Node "rSimKinLink"
{
Name "Flange"
Id 7
NodeClass
{
Id 7
Feature "rTransformFeature"
{
Name "BehindFace"
Id 1
Transform "Tz(-15)"
Feature "rPrimitiveCylinderFeature"
{
Name "FlangePlate"
Id 2
Radius "42"
Height "15"
Sections "24"
Material "grey"
}
}
}
Offset "Tx(80)"
JointTransform "Rx(-J6).Ry(90)"
}
}
}
}
}
}
}
