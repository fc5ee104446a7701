/* The floor of a v2c GET: a minimal program that sends one prebuilt GET of
 * sysDescr.0 (community "public") to 127.0.0.1:PORT, waits up to 5 s for
 * the answer and writes it raw to standard output. No parsing, no options:
 * what any SNMP command must at least spend. Built statically by
 * bench/compare-get.sh.
 *
 *   get-floor PORT
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static const unsigned char request[] = {
    0x30, 0x29, 0x02, 0x01, 0x01, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xA0, 0x1C,
    0x02, 0x04, 0x12, 0x34, 0x56, 0x78, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30,
    0x0C, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00, 0x05, 0x00};

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  struct sockaddr_in agent = {0};
  agent.sin_family = AF_INET;
  agent.sin_port = htons((unsigned short)atoi(argv[1]));
  agent.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&agent, sizeof agent) != 0 ||
      send(fd, request, sizeof request, 0) != (ssize_t)sizeof request) {
    return 1;
  }
  struct pollfd ready = {fd, POLLIN, 0};
  unsigned char answer[4096];
  ssize_t length = poll(&ready, 1, 5000) == 1 ? recv(fd, answer, sizeof answer, 0) : -1;
  if (length <= 0) {
    return 1;
  }
  return write(1, answer, (size_t)length) == length ? 0 : 1;
}
