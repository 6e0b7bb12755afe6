// The C++ library's thread model, in place of its own "single". With it, the library's headers count references
// atomically and lock through the kernel.
#pragma once

#define __GTHREADS 1

typedef unsigned __gthread_key_t;
typedef struct {
    unsigned char __locked;
    unsigned char __done;
} __gthread_once_t;
typedef struct __gthread_mutex_record* __gthread_mutex_t;
typedef __gthread_mutex_t __gthread_recursive_mutex_t;

#define __GTHREAD_ONCE_INIT \
    { 0, 0 }
#define __GTHREAD_MUTEX_INIT_FUNCTION __gthread_mutex_init_function
#define __GTHREAD_RECURSIVE_MUTEX_INIT_FUNCTION __gthread_mutex_init_function

// Every kernel mutex nests.
#define __gthread_recursive_mutex_destroy __gthread_mutex_destroy
#define __gthread_recursive_mutex_lock __gthread_mutex_lock
#define __gthread_recursive_mutex_unlock __gthread_mutex_unlock

extern "C" {

inline int __gthread_active_p() {
    return 1;
}

int __gthread_once(__gthread_once_t* __once, void (*__function)());

int __gthread_key_create(__gthread_key_t* __key, void (*__destructor)(void*));
int __gthread_key_delete(__gthread_key_t __key);
void* __gthread_getspecific(__gthread_key_t __key);
int __gthread_setspecific(__gthread_key_t __key, const void* __value);

void __gthread_mutex_init_function(__gthread_mutex_t* __mutex);
int __gthread_mutex_destroy(__gthread_mutex_t* __mutex);
int __gthread_mutex_lock(__gthread_mutex_t* __mutex);
int __gthread_mutex_unlock(__gthread_mutex_t* __mutex);
}
