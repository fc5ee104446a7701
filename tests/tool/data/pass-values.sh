#!/bin/sh
# Fixed values for the end-to-end tests, served by the test agent through its
# pass protocol: called as "values.sh -g OID", it prints OID, type and value.
[ "$1" = "-g" ] || exit 0
case "$2" in
  .1.3.6.1.4.1.99999.1.0) printf '%s\n%s\n%s\n' "$2" counter64 11802570129426 ;;  # 0xABC00000012
  .1.3.6.1.4.1.99999.2.0) printf '%s\n%s\n%s\n' "$2" ipaddress 192.0.2.7 ;;
  .1.3.6.1.4.1.99999.3.0) printf '%s\n%s\n%s\n' "$2" integer -42 ;;
  .1.3.6.1.4.1.99999.4.0) printf '%s\n%s\n%s\n' "$2" octet "41 42 01" ;;
  .1.3.6.1.4.1.99999.5.0) printf '%s\n%s\n%s\n' "$2" counter 4294967295 ;;
  .1.3.6.1.4.1.99999.6.0) printf '%s\n%s\n%s\n' "$2" gauge 7 ;;
  .1.3.6.1.4.1.99999.7.0) printf '%s\n%s\n%s\n' "$2" timeticks 8640000 ;;
  .1.3.6.1.4.1.99999.8.0) printf '%s\n%s\n%s\n' "$2" counter64 4294967295 ;;
esac
