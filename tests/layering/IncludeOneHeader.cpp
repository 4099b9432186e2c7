// Includes the one header that the build names (TARVO_LAYERING_HEADER). The layering tests
// compile it with the include path of a target of the project: where the target may not use
// that header, the compile must fail.
#include TARVO_LAYERING_HEADER
