# Desktop integration, all in the window program's component: the desktop
# entry, the AppStream metainfo, the types of the files the program writes,
# and the icon in the hicolor theme at every size it is drawn for and as a
# scalable picture, each under the application id.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.zolterra.Zolterra.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.zolterra.Zolterra.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.zolterra.Zolterra.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT window)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/org.zolterra.Zolterra-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME org.zolterra.Zolterra.png COMPONENT window)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/org.zolterra.Zolterra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT window)
