/* Preloaded into the sanitizer test runs: leaves every library mapped until the
 * process ends, so that the leak report at exit can still name the system library
 * (Mesa's driver, libGL, SDL's helpers) that made an allocation, and the
 * suppressions can match it. Without it those frames read "<unknown module>". */
int dlclose(void* Handle) {
  (void)Handle;
  return 0;
}
