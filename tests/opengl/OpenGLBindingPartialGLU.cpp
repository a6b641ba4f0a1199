// A GLU library of one function, as a broken installation may have: it binds, since a
// library may lack names, but it lacks gluPerspective, which the program calls.

extern "C" __attribute__((visibility("default"))) const unsigned char* gluErrorString(unsigned) {
  return reinterpret_cast<const unsigned char*>("stand-in");
}
