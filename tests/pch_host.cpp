// The precompiled header of the GoogleTest programs is made with this
// target (kit_test_pch); the programs reuse it.
