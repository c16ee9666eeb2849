# Oracle tables computed at build time by Python's standard library (decimal,
# fractions, datetime), Debian's Python packages (dateutil, openpyxl, mpmath,
# scipy, numpy) and LibreOffice's spreadsheet functions (headless). Each
# generator writes one table into build/tests/oracles/, which the unit tests
# read through ZELK_TEST_BUILD_DIR.
#
# The generators run under the system's own python3 (the one on the default
# PATH), since another python3 found first may not import Debian's packages.
execute_process(COMMAND sh -c "command -p -v python3" OUTPUT_VARIABLE ZELK_PYTHON3
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE ZELK_PYTHON3_MISSING)
if(ZELK_PYTHON3_MISSING OR NOT ZELK_PYTHON3)
  message(FATAL_ERROR "The oracle tables need the system's python3 (scripts/setup installs it).")
endif()
set(ZELK_ORACLE_DIR ${CMAKE_CURRENT_BINARY_DIR}/oracles)

set(ZELK_ORACLE_TABLES)
# Any further arguments name the Python modules the script imports from its
# own folder, so that a change to one computes the table again.
macro(zelk_oracle table script)
  set(zelk_oracle_imports)
  foreach(module ${ARGN})
    list(APPEND zelk_oracle_imports ${CMAKE_CURRENT_SOURCE_DIR}/${module})
  endforeach()
  add_custom_command(
    OUTPUT ${ZELK_ORACLE_DIR}/${table}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELK_ORACLE_DIR}
    COMMAND ${ZELK_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${ZELK_ORACLE_DIR}/${table}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${zelk_oracle_imports}
    COMMENT "Computing oracle table ${table}")
  list(APPEND ZELK_ORACLE_TABLES ${ZELK_ORACLE_DIR}/${table})
endmacro()

zelk_oracle(decimal_cases.tsv engine/values/gen_decimal_cases.py)
zelk_oracle(cast_calendar_cases.tsv engine/casts/gen_calendar_cases.py)
zelk_oracle(easter_dates.tsv engine/holidays/gen_easter_dates.py)
zelk_oracle(calendar_cases.tsv engine/stdlib/gen_calendar_cases.py engine/stdlib/libreoffice.py)
zelk_oracle(math_cases.tsv engine/stdlib/gen_math_cases.py engine/stdlib/decimal_model.py)
zelk_oracle(stats_cases.tsv engine/stdlib/stats/gen_stats_cases.py)
zelk_oracle(finance_cases.tsv engine/stdlib/gen_finance_cases.py)
zelk_oracle(finance_truth_cases.tsv engine/stdlib/gen_finance_truth.py)
zelk_oracle(linalg_cases.tsv engine/stdlib/gen_linalg_cases.py engine/stdlib/decimal_model.py)
zelk_oracle(calculus_cases.tsv engine/stdlib/gen_calculus_cases.py engine/stdlib/decimal_model.py)
zelk_oracle(engineering_cases.tsv engine/stdlib/gen_engineering_cases.py engine/stdlib/decimal_model.py)
zelk_oracle(workbench_documents.tsv files/workbench/gen_workbench_documents.py)
zelk_oracle(text_regex_cases.tsv engine/stdlib/gen_text_regex_cases.py)
# Not tables: workbooks openpyxl writes from Python dates and times, one per
# date system, that the workbook readers must bring back as the same values.
zelk_oracle(serials_1900.xlsx files/readers/gen_serial_workbooks.py)
zelk_oracle(serials_1904.xlsx files/readers/gen_serial_workbooks.py)
# A workbook of other programs' number formats and padded texts.
zelk_oracle(number_formats.xlsx files/functions/gen_number_formats.py)

add_custom_target(zelk_oracles ALL DEPENDS ${ZELK_ORACLE_TABLES})
add_dependencies(zelk_tests zelk_oracles)

# Workbooks written by the xlsx writer, read back by openpyxl and converted
# (formulas recalculated) by LibreOffice.
add_executable(zelk_xlsx_fixtures files/xlsx_writer/oracle/write_workbooks.cpp)
target_link_libraries(zelk_xlsx_fixtures PRIVATE zelk_files)
add_test(NAME xlsx_oracles
  COMMAND ${ZELK_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/files/xlsx_writer/oracle/check_workbooks.py
          $<TARGET_FILE:zelk_xlsx_fixtures> $<TARGET_FILE:zelk-eval> ${CMAKE_CURRENT_BINARY_DIR}/xlsx-oracles)
set_tests_properties(xlsx_oracles PROPERTIES TIMEOUT 300)

# Delimited text and JSON lines written by save, against Python's csv.writer
# and json.loads over the same cells.
add_executable(zelk_text_fixtures files/functions/oracle/write_texts.cpp)
target_link_libraries(zelk_text_fixtures PRIVATE zelk_files nlohmann_json::nlohmann_json)
add_test(NAME text_oracles
  COMMAND ${ZELK_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/files/functions/oracle/check_texts.py
          $<TARGET_FILE:zelk_text_fixtures> ${CMAKE_CURRENT_BINARY_DIR}/text-oracles)

# The finance oracle's rows against LibreOffice's financial functions.
add_test(NAME finance_libreoffice
  COMMAND ${ZELK_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/engine/stdlib/check_finance_libreoffice.py
          ${ZELK_ORACLE_DIR}/finance_cases.tsv ${CMAKE_CURRENT_BINARY_DIR}/finance-libreoffice)
set_tests_properties(finance_libreoffice PROPERTIES TIMEOUT 300)
