// Members of list and record variants: access, searches and changes.
#include <deque>
#include <new>

#include "gnr_system/string/LxStringOps.h"
#include "gnr_system/variant/LxVariantInternal.h"
#include "w32_system/LxThreadEnd.h"
#include "w32_system/debugging/LxDiag.h"
#include "w32_system/memory/LxAllocRefusals.h"

namespace
{
// Assertion texts: kNotAList for access on a variant without list data, and kDeleteCondition for
// Delete and ClearList on a record whose type may not change.
const char16_t* const kNotAList = u"(!m_pData || !m_pData->IsArray())";
const char16_t* const kDeleteCondition =
    u"(!m_enabledTypeChange && GetRunType() != CLxVariantDataCLxListVariant::m_runTypeOrig)";

// An empty sequence per thread for the failed GetCLxListVariant; emptied on
// every return in case a caller wrote into it. Plain storage, destroyed at
// the thread's end through a key (LxThreadEnd.h).
struct EmptyStorage {
    // Raw bytes rather than a CLxListVariant, so the list is built on first use and destroyed
    // through the thread-end key.
    alignas(CLxListVariant) unsigned char bytes[sizeof(CLxListVariant)];
    bool made;
};
thread_local EmptyStorage t_empty;

// Runs at a thread's end with the address given to Arm. Resetting made lets a later EmptySequence
// build the list again in the same storage.
void EndEmptySequence(void* value)
{
    auto* storage = static_cast<EmptyStorage*>(value);
    std::launder(reinterpret_cast<CLxListVariant*>(storage->bytes))->~CLxListVariant();
    storage->made = false;
}
lxthread::CLxThreadEnd g_emptySequenceEnd(&EndEmptySequence);

// Builds the list on the thread's first call and arms its destruction. Every call then clears it,
// so each caller gets it empty, whatever an earlier caller wrote into it.
CLxListVariant& EmptySequence()
{
    if (!t_empty.made) {
        ::new (t_empty.bytes) CLxListVariant();
        t_empty.made = true;
        // Unarmed, the list outlives the thread with what a caller wrote
        // into it last: a leak, not a failure.
        g_emptySequenceEnd.Arm(&t_empty);
    }
    // std::launder is needed because the list was made by placement new in storage typed as bytes.
    CLxListVariant& empty = *std::launder(reinterpret_cast<CLxListVariant*>(t_empty.bytes));
    empty.Clear();
    return empty;
}

// A plain list has the built-in list run type; a registered record has list data under another run
// type.
bool IsPlainList(const CLxVariant& v)
{
    return v.GetRunType() == CLxVariantDataCLxListVariant::m_runTypeOrig;
}
} // namespace

// Non-null for any data that reports IsArray, so plain lists and records alike.
CLxVariantDataCLxListVariant* CLxVariant::ListData() const
{
    return m_pData && m_pData->IsArray() ? static_cast<CLxVariantDataCLxListVariant*>(m_pData)
                                         : nullptr;
}

// The shared variant returned by reference when an access or a change fails. A non-null state
// means a caller wrote into it, which is asserted before it is handed out again.
CLxVariant& CLxVariant::Undef()
{
    if (!g_UndefVariant.IsNull())
        LX_DIAG_ASSERT_TEXT(u"!g_UndefVariant.IsNull()", nullptr);
    return g_UndefVariant;
}

// ---- Access.

int CLxVariant::GetCount() const
{
    // -1 marks a variant that is not a list, as against 0 for an empty one.
    CLxVariantDataCLxListVariant* list = ListData();
    return list ? list->m_value.Number() : -1;
}

// ok, when given, tells the cases apart. False means the reference is this thread's empty
// sequence, which the thread's next such call clears.
CLxListVariant& CLxVariant::GetCLxListVariant(bool* ok)
{
    CLxVariantDataCLxListVariant* list = ListData();
    if (ok)
        *ok = list != nullptr;
    return list ? list->m_value : EmptySequence();
}

const CLxListVariant& CLxVariant::GetCLxListVariant(bool* ok) const
{
    return const_cast<CLxVariant*>(this)->GetCLxListVariant(ok);
}

// Asserts for a non-list. An index outside 0..count-1 gives null without an assertion, through
// GetAt.
CLxVariant* CLxVariant::IndexPtr(int index)
{
    CLxVariantDataCLxListVariant* list = ListData();
    if (!list) {
        LX_DIAG_ASSERT_TEXT(kNotAList, u"Error: invalid variant runtype for array operation.");
        return nullptr;
    }
    CLxListVariantLock lock;
    return list->m_value.GetAt(index);
}

const CLxVariant* CLxVariant::IndexPtr(int index) const
{
    return const_cast<CLxVariant*>(this)->IndexPtr(index);
}

// Never null: a failed look-up yields Undef(), so a write through that result lands in the shared
// variant.
CLxVariant& CLxVariant::operator[](int index)
{
    CLxVariant* member = IndexPtr(index);
    return member ? *member : Undef();
}

const CLxVariant& CLxVariant::operator[](int index) const
{
    return const_cast<CLxVariant*>(this)->operator[](index);
}

// Takes the list lock and then the string lock, the order CLxHostLocks uses. A null name or a
// non-list gives null; otherwise the first member with the name wins.
CLxVariant* CLxVariant::SearchFixedOneLevel(const char16_t* name)
{
    CLxVariantDataCLxListVariant* list = ListData();
    if (!list || !name)
        return nullptr;
    CLxListVariantLock lock;
    // Every member read or written by name passes here: the string lock once
    // for the whole scan, not once a compared name.
    pthread_mutexCS_lock(&CLxWORMLock_CS::ms_worm_cs);
    CLxVariant* found = nullptr;
    for (int i = 0; i < list->m_value.Number() && !found; ++i) {
        CLxVariant* member = list->m_value[i];
        // A member without name text counts as having an empty first character before Compare is
        // reached.
        const char16_t* text = member->m_name.GetString();
        // Most names differ in their first character.
        if ((text ? *text : u'\0') == *name && LxStrOps<char16_t>::Compare(text, name, false) == 0)
            found = member;
    }
    pthread_mutexCS_unlock(&CLxWORMLock_CS::ms_worm_cs);
    return found;
}

const CLxVariant* CLxVariant::SearchFixedOneLevel(const char16_t* name) const
{
    return const_cast<CLxVariant*>(this)->SearchFixedOneLevel(name);
}

CLxVariant& CLxVariant::operator[](const char16_t* name)
{
    CLxVariant* member = SearchFixedOneLevel(name);
    return member ? *member : Undef();
}

const CLxVariant& CLxVariant::operator[](const char16_t* name) const
{
    return const_cast<CLxVariant*>(this)->operator[](name);
}

// Steps one level per name: {a, b} finds member a of this, then member b of a. A null name after
// the first ends the walk with the member reached so far, and a missing step gives null.
CLxVariant* CLxVariant::SearchFixedPath(const char16_t* const* names, size_t count)
{
    if (count == 0 || !names[0])
        return nullptr;
    CLxVariant* current = this;
    for (size_t i = 0; i < count && names[i] && current; ++i)
        current = current->SearchFixedOneLevel(names[i]);
    return current;
}

// Each name is sought breadth-first through the whole subtree of the last match, that match
// included, so the shallowest member with the name wins at any depth. With {a, b}, b may be a
// grandchild of a. The list lock is held for the whole walk.
CLxVariant* CLxVariant::SearchPath(const char16_t* const* names, size_t count)
{
    if (count == 0 || !names[0])
        return nullptr;
    CLxListVariantLock lock;
    CLxVariant* current = this;
    // Without memory for the queue nothing is found; the refusal is counted
    // so that a reader can tell that from a missing member.
    try {
        for (size_t i = 0; i < count && names[i] && current; ++i) {
            // Breadth-first from current itself.
            std::deque<CLxVariant*> queue{current};
            current = nullptr;
            while (!queue.empty()) {
                CLxVariant* v = queue.front();
                queue.pop_front();
                // A match ends this step. If the queue empties first, current stays null, which
                // also ends the outer loop.
                if (v->m_name == names[i]) {
                    current = v;
                    break;
                }
                if (CLxVariantDataCLxListVariant* list = v->ListData()) {
                    for (int m = 0; m < list->m_value.Number(); ++m)
                        queue.push_back(list->m_value[m]);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        lxmem::NoteRefusedBlock();
        return nullptr;
    }
    return current;
}

// Gives -1 when this is not a list and -9 when no member has the name; SetOrAppend passes both on.
int CLxVariant::IndexOf(const CLxStringW& name) const
{
    CLxVariantDataCLxListVariant* list = ListData();
    if (!list)
        return -1;
    CLxListVariantLock lock;
    for (int i = 0; i < list->m_value.Number(); ++i) {
        if (list->m_value[i]->m_name == name)
            return i;
    }
    return -9;
}

// Compares whole members through CLxVariant's operator==.
bool CLxVariant::Member(const CLxVariant& value) const
{
    CLxVariantDataCLxListVariant* list = ListData();
    if (!list) {
        LX_DIAG_ASSERT_TEXT(kNotAList, u"Error: invalid variant type for array operation.");
        return false;
    }
    CLxListVariantLock lock;
    for (int i = 0; i < list->m_value.Number(); ++i) {
        if (*list->m_value[i] == value)
            return true;
    }
    return false;
}

// ---- Changes.

bool CLxVariant::MakeAppendable()
{
    // Gives a non-list new empty list data, or turns a record into a plain list that keeps its
    // members. Append and Insert call it only after refusing a typed variant whose type may not
    // change.
    CLxVariantDataCLxListVariant* list = ListData();
    if (!list) {
        CLxVariantData* empty = new CLxVariantDataCLxListVariant();
        if (!empty)
            return false;
        SetData(empty);
    } else if (!IsPlainList(*this)) {
        list->SetRunType(CLxVariantDataCLxListVariant::m_runTypeOrig);
    }
    return true;
}

// Order: a change to Undef is refused first, then a typed variant whose type may not change, and
// only then is the variant made a list. The result is the stored copy, or Undef() when the list
// refuses it.
CLxVariant& CLxVariant::Append(const CLxVariant& item)
{
    if (RefuseUndefChange())
        return Undef();
    if (m_pData && !m_enabledTypeChange && !IsPlainList(*this)) {
        CLxStringW message;
        message.Format(u"Error: invalid variant type (%hs) for array operation.",
                       GetRunType().GetName().GetString());
        LX_DIAG_ASSERT_TEXT(u"true", message.GetString());
        return Undef();
    }
    if (!MakeAppendable())
        return Undef();
    CLxVariant* added = ListData()->m_value.Append(item);
    return added ? *added : Undef();
}

CLxVariant& CLxVariant::Insert(const CLxVariant& item, int index)
{
    if (RefuseUndefChange())
        return Undef();
    if (m_pData && !m_enabledTypeChange && !IsPlainList(*this)) {
        LX_DIAG_ASSERT_TEXT(u"(m_pData && !m_enabledTypeChange && GetRunType() != "
                            u"CLxVariantDataCLxListVariant::m_runTypeOrig)",
                            u"Error: invalid variant type for array operation.");
        return Undef();
    }
    if (!MakeAppendable())
        return Undef();
    // An index above the count is refused by the list's Insert, which also gives Undef().
    if (index < 0) {
        LX_DIAG_ASSERT_TEXT(u"iIdx < 0", nullptr);
        return Undef();
    }
    CLxVariant* added = ListData()->m_value.Insert(index, item);
    return added ? *added : Undef();
}

// Example: on a list without the name, IndexOf gives -9, value takes the name through SetName, is
// appended, and -9 is returned. On a non-list it gives -1, and Append makes a list where it may. A
// name found at 2 is assigned there and 2 is returned.
int CLxVariant::SetOrAppend(const CLxStringW& name, CLxVariant& value)
{
    int index = IndexOf(name);
    if (index < 0) {
        value.SetName(name);
        Append(value);
        return index;
    }
    CLxVariant* member = IndexPtr(index);
    if (!member)
        return -9;
    *member = value;
    return index;
}

bool CLxVariant::Delete(unsigned int index)
{
    // A record may lose a member only when its type may change. A non-list has count 0, so it
    // refuses every index.
    if (!m_enabledTypeChange && !IsPlainList(*this)) {
        LX_DIAG_ASSERT_TEXT(kDeleteCondition, u"Error: can't delete member in this runtype.");
        return false;
    }
    CLxVariantDataCLxListVariant* list = ListData();
    int count = list ? list->m_value.Number() : 0;
    // An index above INT_MAX wraps negative: 0xFFFFFFFF becomes -1, passes the count test and is
    // refused by the next one.
    int signedIndex = int(index);
    if (signedIndex >= count) {
        LX_DIAG_ASSERT_TEXT(u"((signed)item >= list.Number())", u"Error: invalid index to delete!");
        return false;
    }
    // A refused index leaves a record a record.
    if (signedIndex < 0) {
        LX_DIAG_ASSERT_TEXT(u"iIdx < 0", nullptr);
        return false;
    }
    // Only after both index checks does a record become a plain list, just before the member goes.
    if (!IsPlainList(*this))
        list->SetRunType(CLxVariantDataCLxListVariant::m_runTypeOrig);
    return list->m_value.Delete(signedIndex);
}

void CLxVariant::ClearList()
{
    if (!IsPlainList(*this)) {
        if (!m_enabledTypeChange) {
            LX_DIAG_ASSERT_TEXT(kDeleteCondition, u"Error: can't ClearList in this runtype.");
            return;
        }
        SetRunType(CLxVariantDataCLxListVariant::m_runTypeOrig);
        return;
    }
    // A plain list drops its members and keeps its block, through CLxListVariant::Clear.
    ListData()->m_value.Clear();
}
