cmake_minimum_required(VERSION 3.25)
include(TessarCycles)

function(expect_cycle NAME WANT)
  tessar_find_cycle(got ${ARGN})
  if(WANT AND NOT got)
    message(FATAL_ERROR "${NAME}: a cycle was missed")
  elseif(NOT WANT AND got)
    message(FATAL_ERROR "${NAME}: a cycle was reported where there is none:${got}")
  endif()
  message(STATUS "${NAME}: ok${got}")
endfunction()

# A layered graph with a shared base (a diamond) has no cycle.
set(EDGES_app core_lua resources core)
set(EDGES_core_lua resources core)
set(EDGES_resources core)
set(EDGES_core "")
expect_cycle(diamond FALSE app core_lua resources core)

# core -> resources closes a loop through the Lua host.
set(EDGES_core resources)
expect_cycle(loop TRUE app core_lua resources core)
tessar_find_cycle(text app core_lua resources core)
if(NOT text MATCHES "core -> resources" OR text MATCHES "app ->")
  message(FATAL_ERROR "loop: the report should name the loop's members only:${text}")
endif()

# A library linking itself, and a two-node loop far from the first node listed.
set(EDGES_a a)
expect_cycle(self TRUE a)
set(EDGES_x y)
set(EDGES_y z)
set(EDGES_z y)
expect_cycle(tail TRUE x y z)
