// A process that does nothing: linked statically, it is the least a start-up can cost.
int main() {
  return 0;
}
