#pragma once
// Start-up of the simulation library.
//
// Every registration the library makes (its typed variables and expression
// variables, its storable types, its localisation module and text hook, its
// node and behaviour classes, the loaders of the token format and its module
// types) is made by KinetraInit, and by nothing else. KinetraInit runs from
// one static initializer in kinetra.cpp, the unit that holds the top object,
// so loading the library registers everything, whichever of its objects a
// program uses.
//
// A program that reaches the library only by name, through the registries of
// the libraries underneath (rVariable::Create, the storable registry, the
// text hook), references none of its symbols, and a linker that drops unused
// shared libraries (--as-needed) leaves it out. Such a program calls
// KinetraInit itself: the call keeps the library linked and makes sure it has
// started. It may be called any number of times, from any thread.
void KinetraInit();

// --- the library's own start-up steps (called by KinetraInit only) ---------

// i/base: the typed and expression variables, registered with the variable
// factory.
void rRegisterVariableInstances();
void rRegisterExpressionInstances();
// i/local: the localisation module "Kinetra", the text hook and the storable
// types the library reads and writes.
void rStartLocalisation();
// The node and behaviour classes the core provides, the module types and the
// native layout reader.
void rRegisterCoreClasses();
// The joint controller, the jog description and the built-in interpolator
// types.
void rRegisterJointClasses();
// The kinematics solvers (articulated, cartesian, SCARA, delta,
// parallelogram, tricept).
void rRegisterKinematicsClasses();
// The keyframe tracks and the track player.
void rRegisterAnimationClasses();
// The kinematic and robot controllers and the "Linear" interpolator type.
void rRegisterRobotClasses();
// The dynamic interface and base container behaviours.
void rRegisterInterfaceClasses();
// The joint manipulator and the tool container.
void rRegisterManipulatorClasses();
// The loaders that the token format hands node, behaviour and attribute
// blocks to.
void rInstallNodeLoader();
void rInstallFunctionalityLoader();
void rInstallAttributeLoader();
// The material-flow behaviours (containers, sources, conveyors).
void rRegisterFlowClasses();
// The rules, process values and statistics.
void rRegisterRuleClasses();
// The value types of robot program files (string, integer, floating point
// and matrix values).
void rRegisterWexLanguageClasses();
// The robot-program publisher behaviour ("rWexPublisher").
void rRegisterWexPublisherClasses();
// The sensors (ray, volume, collision), the grabber and the process point.
void rRegisterSensorClasses();
// The behaviour module of the controller connection ("Nex1Connection").
void rRegisterNexClasses();
