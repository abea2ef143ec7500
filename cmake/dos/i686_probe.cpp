// Compiled for a Pentium Pro: the conditional move it gets must be caught
// by the check that the DOS programs hold no instruction newer than i386.
int Larger(int a, int b) { return a > b ? a : b; }
