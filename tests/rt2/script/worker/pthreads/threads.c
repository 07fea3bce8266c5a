// A pool of threads that sum into shared memory: each thread adds its share under a mutex and
// signals a condition variable the main thread waits on; an atomic counter is added to by all.
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>

#define THREADS 4
#define PER_THREAD 200000

static long long total = 0;
static int finished = 0;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t done = PTHREAD_COND_INITIALIZER;
static _Atomic long long steps = 0;
static long long shares[THREADS];

static void* work(void* arg)
{
    int id = (int)(intptr_t)arg;
    long long local = 0;
    for (int i = 0; i < PER_THREAD; i++) {
        local += (long long)id * PER_THREAD + i;
        atomic_fetch_add(&steps, 1);
    }
    shares[id] = local;
    pthread_mutex_lock(&lock);
    total += local;
    finished++;
    pthread_cond_signal(&done);
    pthread_mutex_unlock(&lock);
    return (void*)(intptr_t)(id + 100);
}

int main(void)
{
    pthread_t threads[THREADS];
    for (int i = 0; i < THREADS; i++)
        pthread_create(&threads[i], NULL, work, (void*)(intptr_t)i);
    pthread_mutex_lock(&lock);
    while (finished < THREADS)
        pthread_cond_wait(&done, &lock);
    pthread_mutex_unlock(&lock);
    long long joined = 0;
    for (int i = 0; i < THREADS; i++) {
        void* result = NULL;
        pthread_join(threads[i], &result);
        joined += (intptr_t)result;
    }
    for (int i = 0; i < THREADS; i++)
        printf("share %d: %lld\n", i, shares[i]);
    printf("threads %d, total %lld, steps %lld, joined %lld\n", THREADS, total, (long long)steps, joined);
    return 0;
}
