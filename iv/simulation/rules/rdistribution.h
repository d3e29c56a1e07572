#pragma once
// Random numbers drawn from the simulation's shared generator (rRandom).
// The stream number of the forms that take one is kept by the rules that
// draw, and has no effect on the numbers: every stream draws from the one
// generator, so a seeded run repeats.
namespace rDistribution {

// Uniform between a and b, given in either order.
double Uniform(double a, double b);
double Uniform(int stream, double a, double b);
// Normal by the polar method; only the first number of each pair is used.
// A draw is never further than about 4.29 deviations from the mean.
double Normal(double mean, double deviation);
double Normal(int stream, double mean, double deviation);

}  // namespace rDistribution
