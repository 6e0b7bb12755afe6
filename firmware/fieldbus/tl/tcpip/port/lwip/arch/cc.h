// The functions that lwIP takes from its host. It includes this file by this name, from C.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct netif;
struct pbuf;
struct tcp_pcb;
struct tcp_hdr;

// Reports a failed assertion of the stack, which then goes on.
void AssertError(int line, const char* file);

// The data area of a stack buffer from the smallest pool that holds `size` bytes, or null.
void* netBufAlloc(size_t size);
void* netBufAllocZeroed(size_t count, size_t size);
void netBufFree(void* area);

// For delays, ports and sequence numbers; not for secrets.
uint32_t stackRandom(void);

// Lets every segment in (0); a connection request to a listener whose handshakes are all taken first ends the oldest.
int8_t admitTcpSegment(struct tcp_pcb* pcb, const struct tcp_hdr* header);
// The address that link-local addressing tries next, less the number of addresses tried so far.
uint32_t linkLocalSeed(const struct netif* interface);
void appendDhcpOptions(struct netif* interface, uint8_t* options, uint8_t messageType, uint16_t* length);
void parseDhcpOption(struct netif* interface, uint8_t messageType, uint8_t option, uint8_t length, struct pbuf* buffer,
                     uint16_t offset);

#ifdef __cplusplus
}
#endif

#define LWIP_PLATFORM_ASSERT(message) AssertError(__LINE__, __FILE_NAME__)
#define LWIP_PLATFORM_DIAG(arguments)
#define LWIP_RAND() stackRandom()
#define LWIP_DONT_PROVIDE_BYTEORDER_FUNCTIONS
