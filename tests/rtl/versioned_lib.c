/* A library whose only content is its version stamp. */
int test_versioned_marker(void) { return 1; }
