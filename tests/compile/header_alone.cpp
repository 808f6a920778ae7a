// One public header of the layer on its own, named by HEADER.
#include HEADER
