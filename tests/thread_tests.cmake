# The cases that run work on several threads, as CTest entries labelled
# "threads" (ctest -L threads) of a ThreadSanitizer build (-DQUELVIX_TSAN=ON),
# which builds them with `cmake --build DIR --target thread_tests` and has no
# other test entries. Other builds run them in the programs' shards only.
#
# quelvix_thread_test(<name> <program> <gtest filter>) adds the entry
# "threads_<name>"; a new thread test needs one line below.
add_custom_target(thread_tests)
add_dependencies(thread_tests quelvixcore)

# In a ThreadSanitizer build the program gets only the files that define the
# filter's suites (every file where a suite has a case or an instantiation),
# so that the build compiles what it runs; a pattern that names no suite of
# the program fails the configuration.
function(quelvix_thread_test_sources program filter)
  get_property(sources GLOBAL PROPERTY LXTEST_SOURCES_${program})
  get_property(added TARGET ${program} PROPERTY LXTEST_THREAD_SOURCES)
  string(REPLACE ":" ";" patterns "${filter}")
  foreach(pattern IN LISTS patterns)
    string(REGEX REPLACE "\\..*" "" suite "${pattern}")
    if(NOT suite MATCHES "^[A-Za-z0-9_*]+$")
      message(FATAL_ERROR "thread test filter of ${program}: cannot read the suite of ${pattern}")
    endif()
    string(REPLACE "*" "[A-Za-z0-9_]*" suite "${suite}")
    set(found OFF)
    foreach(source IN LISTS sources)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
      file(STRINGS ${source} lines REGEX
        "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\( *${suite} *,|^INSTANTIATE_(TYPED_)?TEST_SUITE_P\\( *[A-Za-z0-9_]+ *, *${suite} *,")
      if(lines)
        set(found ON)
        if(NOT source IN_LIST added)
          list(APPEND added ${source})
          target_sources(${program} PRIVATE ${source})
        endif()
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "thread test filter of ${program}: no suite matches ${pattern}")
    endif()
  endforeach()
  set_property(TARGET ${program} PROPERTY LXTEST_THREAD_SOURCES ${added})
endfunction()

function(quelvix_thread_test name program filter)
  add_dependencies(thread_tests ${program})
  if(NOT QUELVIX_TSAN)
    return()
  endif()
  quelvix_thread_test_sources(${program} "${filter}")
  add_test(NAME threads_${name} COMMAND ${program} --gtest_brief=1 --gtest_filter=${filter})
  set_tests_properties(threads_${name} PROPERTIES LABELS threads TIMEOUT 1800)
  if(program STREQUAL "gnr_vu2ziz_tests")
    set_tests_properties(threads_${name} PROPERTIES FIXTURES_REQUIRED documents)
  endif()
endfunction()

quelvix_thread_test(frame_cache gnr_vu2ziz_tests "FrameCache.*:InputCache.*")
quelvix_thread_test(async_files w32_system_tests "AsyncIO.*:AsyncRead.*:AsyncCopy*.*:AsyncFailure.*")
quelvix_thread_test(timers w32_system_tests "Timer.*:TimerByPrecision.*")
quelvix_thread_test(locks_and_memory w32_system_tests
  "MutexCS.*:LxAlloc.Concurrent*:TempName.Concurrent*:TraceWindow.RecordsFromSeveralThreads*:TraceRecords.*PerThread:TraceRecords.*ThreadId")
quelvix_thread_test(class_registry gnr_system_tests "RttiRegistry.*:CoreLibraryRegistry.*")
quelvix_thread_test(shared_tables gnr_system_tests
  "Locale.LookupsRunOnManyThreads:LxList.Concurrent*:LxUnits.*OtherThreads:VariantRunTypes.RegistryServesSeveralThreads:VariantTree.TreesOnSeveralThreads")
quelvix_thread_test(probe_catalogue gnr_metaformats_tests "FluoProbeBase.ReadersRunBesideInitAndAssignments")
quelvix_thread_test(picture_workers gnr_picture_tests
  "RLEBlend.ConcurrentDisplays*:AnnotationBlendCache.*:StretchAverage.Threaded*")
quelvix_thread_test(jp2_codec_threads mul_imageformat_tests
  "JP2WriterCrossCheck.ThreadCount*:Jp2Reader.ThreadCount*:Jp2Codec.ThreadCount*:JP2WriterLock.*:Jp2ReaderHeldFile.Threads*")
quelvix_thread_test(qx2_shared_file mul_imageformat_tests "FileMemoWrapperThreads.*")
quelvix_thread_test(concurrent_documents gnr_vu2ziz_tests "ConcurrentDocuments.*")
quelvix_thread_test(labelling_blocks gnr_picture_tests
  "RLELabel.ThreadsLabelAtOnce:BinFillHoles.ThreadsFillAtOnce")
quelvix_thread_test(thread_blocks gnr_picture_tests "ThreadBlock.*")
