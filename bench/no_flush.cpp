// libvhpack_no_flush.so: loaded with LD_PRELOAD, makes fsync and fdatasync return at once
// without flushing anything, so that bench/flush.sh can time the same vhpack binary with and
// without its flushes to the device. Linux only; never part of a program.
extern "C" {
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
}
