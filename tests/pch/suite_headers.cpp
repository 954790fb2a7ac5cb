// Carries the precompiled header of the suites (GoogleTest and the standard
// headers most suites include), built once and reused by every suite built
// without optimisation.
