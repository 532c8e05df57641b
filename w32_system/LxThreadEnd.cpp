/*
 * Wraps one threads-library key: the constructor creates it with the end routine, Arm stores the
 * value, and the destructor deletes it.
 */
#include "w32_system/LxThreadEnd.h"

namespace lxthread
{

CLxThreadEnd::CLxThreadEnd(void (*end)(void*))
    : m_key(), m_made(pthread_key_create(&m_key, end) == 0)
{
}

CLxThreadEnd::~CLxThreadEnd()
{
    if (m_made)
        pthread_key_delete(m_key);
    m_made = false;
}

bool CLxThreadEnd::Arm(void* value)
{
    return m_made && value && pthread_setspecific(m_key, value) == 0;
}

} // namespace lxthread
