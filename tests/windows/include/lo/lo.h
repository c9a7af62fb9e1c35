/*
 * Declares a C interface built on opaque handles, which callers make with a "new" function and
 * release with the matching "free". Messages are filled one argument at a time and sent to an
 * address, alone or in a bundle. Incoming ones reach a handler registered on a server thread, as
 * type tags and an array of lo_arg.
 */
#pragma once

// The part of liblo's interface that the tests use, for the Windows build of
// the tests. Debian has no liblo for Windows, so every call is carried out by
// the real liblo in a Linux process on this machine, over loopback
// (LibloOverLoopback.cpp, LibloPeerHost.cpp). Types and names are liblo's.

#include <cstddef>
#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

// Seconds and a fraction in units of 1/2^32 second, so half a second is a frac of 0x80000000.
typedef struct
{
    uint32_t sec;
    uint32_t frac;
} lo_timetag;

// The type tag at the same index tells which member is valid. Strings and blobs lie in place: s, S
// and data are only their first byte, so take the address.
typedef union
{
    int32_t i;
    int32_t i32;
    int64_t h;
    int64_t i64;
    float f;
    float f32;
    double d;
    double f64;
    char s;
    char S;
    unsigned char c;
    uint8_t m[4];
    lo_timetag t;
    struct
    {
        int32_t size;
        char data;
    } blob;
} lo_arg;

// All handles are void*, so the compiler does not notice when one kind is passed for another.
typedef void* lo_address;
typedef void* lo_blob;
typedef void* lo_message;
typedef void* lo_bundle;
typedef void* lo_method;
typedef void* lo_server;
typedef void* lo_server_thread;

typedef void (*lo_err_handler) (int num, const char* msg, const char* where);
typedef int (*lo_method_handler) (const char* path, const char* types, lo_arg** argv, int argc,
                                  lo_message msg, void* user_data);

#define LO_UDP 0x1
// The OSC timetag for "immediately", written as a compound literal, which C++ compilers accept
// only as an extension.
#define LO_TT_IMMEDIATE ((lo_timetag) { 0U, 1U })

lo_address lo_address_new (const char* host, const char* port);
void lo_address_free (lo_address a);

lo_blob lo_blob_new (int32_t size, const void* data);
void lo_blob_free (lo_blob b);

lo_message lo_message_new (void);
void lo_message_free (lo_message m);
int lo_message_add_int32 (lo_message m, int32_t a);
int lo_message_add_float (lo_message m, float a);
int lo_message_add_string (lo_message m, const char* a);
int lo_message_add_blob (lo_message m, lo_blob a);
// Returns null on failure, with the error code in result.
lo_message lo_message_deserialise (void* data, size_t size, int* result);
char* lo_message_get_types (lo_message m);
int lo_message_get_argc (lo_message m);
lo_arg** lo_message_get_argv (lo_message m);
char* lo_get_path (void* data, ptrdiff_t size);

lo_bundle lo_bundle_new (lo_timetag tt);
int lo_bundle_add_message (lo_bundle b, const char* path, lo_message m);
void lo_bundle_free_recursive (lo_bundle b);

int lo_send_message_from (lo_address targ, lo_server serv, const char* path, lo_message msg);
int lo_send_bundle (lo_address targ, lo_bundle b);

lo_server_thread lo_server_thread_new_with_proto (const char* port, int proto, lo_err_handler err_h);
void lo_server_thread_free (lo_server_thread st);
lo_method lo_server_thread_add_method (lo_server_thread st, const char* path, const char* typespec,
                                       lo_method_handler h, const void* user_data);
int lo_server_thread_start (lo_server_thread st);
int lo_server_thread_stop (lo_server_thread st);
int lo_server_thread_get_port (lo_server_thread st);
lo_server lo_server_thread_get_server (lo_server_thread st);

#ifdef __cplusplus
}
#endif
