# What `cmake --install` puts beside the binary, and the Debian package that cpack makes of it.
include(GNUInstallDirs)

set(TRIVEL_PACKAGE_MAINTAINER "TRIVELMANDUSA_1 <trivelmandusa@example.org>"
    CACHE STRING "Name and address in the Maintainer field of the Debian package")
set(TRIVEL_PACKAGE_HOMEPAGE "" CACHE STRING "Homepage field of the Debian package (left out when empty)")

# The day of this release, once for the manual page and once in the form a Debian changelog wants.
set(TRIVEL_RELEASE_DATE 2026-12-22)
set(TRIVEL_RELEASE_DATE_RFC2822 "Tue, 22 Dec 2026 00:00:00 +0000")

set(trivel_packaging_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(docs/trivelmandusa.6 ${trivel_packaging_dir}/trivelmandusa.6 @ONLY)
configure_file(packaging/changelog ${trivel_packaging_dir}/changelog @ONLY)

# Debian ships manual pages and changelogs gzip-compressed at the best level, without a time stamp.
find_program(TRIVEL_GZIP gzip REQUIRED)
set(trivel_compressed ${trivel_packaging_dir}/trivelmandusa.6.gz ${trivel_packaging_dir}/changelog.gz)
add_custom_command(OUTPUT ${trivel_compressed}
    COMMAND ${TRIVEL_GZIP} -9nkf trivelmandusa.6 changelog
    DEPENDS ${trivel_packaging_dir}/trivelmandusa.6 ${trivel_packaging_dir}/changelog
    WORKING_DIRECTORY ${trivel_packaging_dir}
    COMMENT "Compressing the manual page and the changelog")
add_custom_target(compressed_docs ALL DEPENDS ${trivel_compressed})

install(FILES ${trivel_packaging_dir}/trivelmandusa.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES packaging/trivelmandusa.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/trivelmandusa.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES docs/ejemplo.gift DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})

# The files Debian wants in every package, kept out of a plain install: only cpack asks for this component.
install(FILES packaging/copyright ${trivel_packaging_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME} COMPONENT debian_docs EXCLUDE_FROM_ALL)

# What is installed, and so packaged: the package builds these and nothing else (not the tests, nor the
# benchmarks), since an install no longer builds everything first.
add_custom_target(shipped DEPENDS trivelmandusa compressed_docs)
if(TARGET trivelmandusa-alumno)
    add_dependencies(shipped trivelmandusa-alumno)
endif()
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
cmake_host_system_information(RESULT trivel_cores QUERY NUMBER_OF_LOGICAL_CORES)
set(CPACK_INSTALL_COMMANDS "${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target shipped --parallel ${trivel_cores}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "TRIVELMANDUSA_1")
set(CPACK_PACKAGE_CONTACT ${TRIVEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "general-knowledge quiz in Spanish for a text terminal")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian_docs;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TRIVEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION education)  # "games" would want the binary in /usr/games
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(TRIVEL_PACKAGE_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TRIVEL_PACKAGE_HOMEPAGE})
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Multiple-choice questions for one pupil at a colour text terminal of
80 x 25: six categories (history, geography, science, humanities,
language, the arts), five topics in each and three questions a topic.
The pupil picks a topic from a menu bar with drop-down lists, answers
with a highlight bar, hears a tone on a wrong answer and sees the count
of errors and skipped questions at the end of each topic. A teacher can
bring the class's own questions as a GIFT bank (as Moodle exports it)
and serve a whole class from one machine: each pupil plays in a web
browser, with the tones at their real pitch.
.
Ejercicios de cultura general en castellano para un alumno ante un
terminal de texto: seis categorías, cinco temas en cada una y tres
preguntas por tema, con una barra de menús, listas desplegables y el
recuento de errores y saltos al final de cada tema. El profesor puede
usar sus propias preguntas (bancos GIFT de Moodle) y servir el ejercicio
a toda la clase desde una máquina, en el navegador de cada alumno.]=])
include(CPack)

