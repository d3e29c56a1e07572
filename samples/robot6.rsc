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
Length "300"
Width "300"
Height "200"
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
Feature "rPrimitiveBoxFeature"
{
Name "Column"
Id 1
Length "200"
Width "200"
Height "300"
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
Feature "rPrimitiveBoxFeature"
{
Name "UpperArm"
Id 1
Length "315"
Width "120"
Height "120"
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
Feature "rPrimitiveBoxFeature"
{
Name "ElbowBlock"
Id 1
Length "120"
Width "120"
Height "120"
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
Feature "rPrimitiveBoxFeature"
{
Name "Forearm"
Id 1
Length "365"
Width "90"
Height "90"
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
Feature "rPrimitiveBoxFeature"
{
Name "WristBlock"
Id 1
Length "80"
Width "80"
Height "80"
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
Feature "rPrimitiveBoxFeature"
{
Name "FlangePlate"
Id 1
Length "20"
Width "80"
Height "80"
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
