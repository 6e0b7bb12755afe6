// The configuration of lwIP. It runs without an operating-system layer of its own: everything that calls it holds the
// stack lock, the adapter's daemon drives its input and timers, and ../../sockets/ does the blocking.
#pragma once

#define NO_SYS 1
#define SYS_LIGHTWEIGHT_PROT 0
#define LWIP_NETCONN 0
#define LWIP_SOCKET 0
#define LWIP_STATS 0

// Buffers come from the packet pools, control blocks from static arrays, and nothing from the heap.
#define MEM_LIBC_MALLOC 1
#define mem_clib_malloc netBufAlloc
#define mem_clib_calloc netBufAllocZeroed
#define mem_clib_free netBufFree
#define MEM_ALIGNMENT 8
#define PBUF_POOL_SIZE 0
#define LWIP_SUPPORT_CUSTOM_PBUF 1
#define MEMP_NUM_TCP_PCB 50
#define MEMP_NUM_TCP_SEG 256
#define MEMP_NUM_UDP_PCB 50

#define LWIP_NETIF_STATUS_CALLBACK 1
#define ETHARP_SUPPORT_VLAN 1
#define LWIP_IGMP 1
#define LWIP_AUTOIP 1
#define LWIP_DHCP 1
#define DHCP_OPTIONS_LEN 600  // Room for a client identifier and a host name of 255 characters each.
#define SO_REUSE 1
#define IP_SOF_BROADCAST 1

#define TCP_MSS 1460
#define TCP_WND (24 * TCP_MSS)  // One large stack buffer.
#define TCP_SND_BUF (16 * TCP_MSS)
#define TCP_OOSEQ_MAX_PBUFS 24  // Each keeps a receive buffer of the MAC.
#define LWIP_TCP_SACK_OUT 1
#define LWIP_TCP_KEEPALIVE 1
// Handshakes that a listener runs at once; beyond them a new one takes the place of the oldest (admitTcpSegment).
#define TCP_LISTEN_BACKLOG 1
#define TCP_DEFAULT_LISTEN_BACKLOG 8

// The MAC fills in UDP checksums, and can get that of a short datagram wrong unless it finds the field zero.
#define CHECKSUM_GEN_UDP 0
#define LWIP_CHKSUM_ALGORITHM 3

#define LWIP_AUTOIP_CREATE_SEED_ADDR(netif) linkLocalSeed(netif)
#define LWIP_HOOK_TCP_INPACKET_PCB(pcb, header, optionLength, firstOptionLength, secondOption, buffer) \
    admitTcpSegment(pcb, header)
#define LWIP_HOOK_TCP_ISN(localAddress, localPort, remoteAddress, remotePort) stackRandom()
#define LWIP_HOOK_DHCP_APPEND_OPTIONS(netif, dhcp, state, message, type, length) \
    appendDhcpOptions(netif, (message)->options, type, length)
#define LWIP_HOOK_DHCP_PARSE_OPTION(netif, dhcp, state, message, type, option, length, buffer, offset) \
    parseDhcpOption(netif, type, option, length, buffer, offset)
