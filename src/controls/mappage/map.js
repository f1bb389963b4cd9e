// The map page: Leaflet over the configured tiles, driven by the program through the bridge.
(function () {
  'use strict';
  var tileUrl = document.querySelector('meta[name="ambrelis-tiles"]').getAttribute('content');
  var map = L.map('map', { maxZoom: 19, worldCopyJump: true, zoomControl: true, fadeAnimation: false });
  if (tileUrl) {
    L.tileLayer(tileUrl, { maxZoom: 19, keepBuffer: 0, attribution: '\u00a9 OpenStreetMap contributors' }).addTo(map);
  } else {
    map.attributionControl.addAttribution('\u00a9 OpenStreetMap contributors');
  }
  var markers = L.layerGroup().addTo(map);
  var bounds = [];
  var picker = null;
  var picking = false;
  var bridge = null;

  function wrapLon(lon) {
    while (lon > 180) lon -= 360;
    while (lon < -180) lon += 360;
    return lon;
  }
  function clampLat(lat) { return Math.max(-90, Math.min(90, lat)); }

  function setPicker(lat, lon) {
    if (picker) { picker.setLatLng([lat, lon]); return; }
    picker = L.circleMarker([lat, lon], { radius: 9, color: '#b00', fillColor: '#f33', fillOpacity: 0.9 }).addTo(map);
  }

  function reportMoved() {
    if (!bridge) return;
    var b = map.getBounds();
    var size = map.getSize();
    var west = b.getWest(), east = b.getEast();
    if (east - west >= 360) { west = -180; east = 180; } else { west = wrapLon(west); east = wrapLon(east); }
    bridge.mapMoved(west, clampLat(b.getNorth()), east, clampLat(b.getSouth()), size.x, size.y);
  }

  var commands = {
    startWithMarker: function (a) { picking = true; map.setView([a.lat, a.lon], a.zoom); setPicker(a.lat, a.lon); },
    startAt: function (a) { picking = false; if (picker) { map.removeLayer(picker); picker = null; } map.setView([a.lat, a.lon], a.zoom); },
    clearMarkers: function () { markers.clearLayers(); bounds = []; },
    addMarker: function (a) {
      var m = L.circleMarker([a.lat, a.lon], {
        radius: Math.min(8 + Math.log(Math.max(1, a.count)) * 3, 22),
        color: a.color === 'blue' ? '#124' : '#600', fillColor: a.color === 'blue' ? '#36c' : '#d22', fillOpacity: 0.85
      });
      m.bindTooltip(String(a.count), { permanent: true, direction: 'center', className: 'ammap-count' });
      m.on('click', function () { bridge.showPics(a.index); });
      m.addTo(markers);
      bounds.push([a.lat, a.lon]);
    },
    fitMarkers: function () {
      if (bounds.length === 1) { map.setView(bounds[0], Math.max(map._loaded ? map.getZoom() : 0, 12)); }
      else if (bounds.length > 1) { map.fitBounds(bounds, { padding: [30, 30], maxZoom: 17 }); }
    },
    zoomIn: function () { map.zoomIn(); },
    zoomOut: function () { map.zoomOut(); },
    resize: function () { map.invalidateSize(); }
  };

  // No view until the program sends one: tiles of a view nobody asked for are never fetched.
  map.on('moveend', reportMoved);
  map.on('zoomend', function () { if (bridge) bridge.zoomChanged(map.getZoom()); });
  map.on('click', function (e) {
    if (!picking || !bridge) return;
    var lon = wrapLon(e.latlng.lng);
    setPicker(e.latlng.lat, lon);
    bridge.markerSet(map.getZoom(), lon, e.latlng.lat);
  });

  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.bridge;
    bridge.command.connect(function (name, json) {
      if (Object.prototype.hasOwnProperty.call(commands, name)) commands[name](JSON.parse(json));
    });
    bridge.mapInitialized();
  });
})();
