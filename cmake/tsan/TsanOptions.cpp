// Linked into every program of a ThreadSanitizer build (ENABLE_TSAN): the checker's settings, so that
// the tests, the command-line tool the build runs and a developer's own runs all check the same way.
// The OpenMP runtime is not built for the checker; its tool Archer (linked beside this) reports how it
// synchronises, and what happens inside the runtime itself is not checked.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1:second_deadlock_stack=1:history_size=4";
}
