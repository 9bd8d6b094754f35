// quillmere-cli: verify, selfplay and eval from the command line.
#include <cstdio>

int main() {
  std::fputs("usage: quillmere-cli verify|selfplay|eval ...\n", stderr);
  return 2;
}
