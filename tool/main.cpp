/*
 * Entry point that passes the command-line arguments to a CTovarin and returns its result.
 */
#include "tool/CTovarin.h"

using tovarin::CTovarin;

int main(int argc, char* argv[]) {
  int result;
  {
    // The inner scope destroys the tool before main returns.
    CTovarin tool;
    result = tool.Run(argc, argv);
  }
  return result;
}
